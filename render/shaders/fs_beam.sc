$input v_texcoord0, v_light

#include <bgfx_shader.sh>

uniform vec4 u_highlight; // y smooth mask, z second index group

SAMPLER2D(s_mask, 2);

void main()
{
	float m = texture2D(s_mask, v_texcoord0).r;
	if ((u_highlight.y < 0.5 || u_highlight.z > 0.5) && m < 0.5)
	{
		discard;
	}
	gl_FragColor = vec4(v_light, 1.0);
}
