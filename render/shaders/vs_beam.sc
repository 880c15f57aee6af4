$input a_position, a_texcoord0
$output v_texcoord0, v_light

// The light map: the flashlight and the point lights evaluated at each vertex of the background's
// depth mesh. The same program draws the background depth and the shadow volumes.

#include <bgfx_shader.sh>
#include "shading.sh"

uniform vec4 u_camera;
uniform vec4 u_shake;
uniform vec4 u_spotPlace;
uniform vec4 u_spotAim;
uniform vec4 u_spotColour;
uniform vec4 u_pointPlace[4];  // place, radius squared
uniform vec4 u_pointColour[4]; // colour, present

void main()
{
	gl_Position = projectViewPoint(a_position, u_camera, u_shake);
	vec3 light = u_spotColour.rgb * spotFactorAt(a_position, u_spotPlace, u_spotAim, u_spotColour);
	for (int ii = 0; ii < 4; ++ii)
	{
		if (u_pointColour[ii].w >= 0.5)
		{
			vec3 d = a_position - u_pointPlace[ii].xyz;
			float reach = 2.0 * (u_pointPlace[ii].w - dot(d, d)) / u_pointPlace[ii].w;
			light += u_pointColour[ii].rgb * max(reach, 0.0);
		}
	}
	v_light = clamp(light, 0.0, 1.0);
	v_texcoord0 = a_texcoord0;
}
