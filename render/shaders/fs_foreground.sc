$input v_texcoord0, v_position

#include <bgfx_shader.sh>
#include "shading.sh"

uniform vec4 u_light;
uniform vec4 u_frame;     // picture viewport in render pixels: left, top, width, height
uniform vec4 u_highlight; // x debug tint, y smooth mask

SAMPLER2D(s_dark, 0);
SAMPLER2D(s_lit, 1);
SAMPLER2D(s_mask, 2);
SAMPLER2D(s_beam, 3);

void main()
{
	float m = texture2D(s_mask, v_texcoord0).r;
	float edge = clamp(fwidth(m), 0.001, 0.33);
	float alpha = 1.0;
	if (u_highlight.y > 0.5)
	{
		// Smooth mask: an anti-aliased edge around the value 0.25.
		alpha = clamp((m - 0.25) / (1.5 * edge) + 0.5, 0.0, 1.0);
		if (alpha <= 0.0)
		{
			discard;
		}
	}
	else if (m < 0.5)
	{
		discard;
	}

	// The picture is sampled where this fragment lies on it, not through the mesh's coordinates.
	vec2 puv = (gl_FragCoord.xy - u_frame.xy) / u_frame.zw;
	vec4 base = texture2D(s_dark, puv);
	vec4 lit = texture2D(s_lit, puv);
	vec3 beam = texture2D(s_beam, puv).rgb;
	vec3 rgb = litPictureColour(base, lit, beam, u_light.w).rgb;
	rgb = mix(rgb, vec3(1.0, 0.1, 0.1), 0.5 * u_highlight.x);
	gl_FragColor = vec4(rgb, alpha);
}
